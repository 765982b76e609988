// The title panel on the right of the screen and the check marks of its step list.
#pragma once

void TitlePanel();
void CheckMark(int step);   // step 1, 2 or 3
