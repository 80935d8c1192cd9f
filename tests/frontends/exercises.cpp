#include "frontends/exercises.h"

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

}  // namespace zuv::test
