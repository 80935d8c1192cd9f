#include "frontends/exercises.h"

#include <cstring>

namespace zuv::test {

DropDownOutcome exercise_drop_down(DialogHandle d) {
  DropDownOutcome out;
  out.selected.push_back(win_list_selected(d, 1017));  // empty: none
  win_list_add(d, 1017, "10.0.0.1");
  out.selected.push_back(win_list_selected(d, 1017));  // added: still none
  win_list_add(d, 1017, "10.0.0.2");
  win_list_add(d, 1017, "192.168.1.10");
  win_list_select(d, 1017, 2);
  out.selected.push_back(win_list_selected(d, 1017));
  char t[32];
  win_get_text(d, 1017, t, sizeof t);
  out.text = t;
  win_list_select(d, 1017, 7);  // no such entry: nothing selected
  out.selected.push_back(win_list_selected(d, 1017));
  return out;
}

std::vector<TextRead> exercise_capacity_reads(DialogHandle d) {
  std::vector<TextRead> reads;
  for (int capacity : {64, 10, 5, 1}) {
    char text[64];
    std::memset(text, 'x', sizeof text);
    int n = win_get_text(d, 1005, text, capacity);
    reads.push_back({capacity, n, std::string(text)});
  }
  win_set_text(d, 1003, "abc\xc3\xa9");
  for (int capacity : {5, 8}) {
    char text[8];
    int n = win_get_text(d, 1003, text, capacity);
    reads.push_back({capacity, n, std::string(text)});
  }
  return reads;
}

void PrintTo(const TextRead& r, std::ostream* out) {
  *out << "{capacity " << r.capacity << ": " << r.count << " \"" << r.text << "\"}";
}

}  // namespace zuv::test
