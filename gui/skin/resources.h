#pragma once

// Registers the program's compiled-in style sheets and images. polyvane_gui is a static
// library, so its resources are only linked in when something calls this; SkinMgr does on
// creation, and code that loads an image before any widget has a sheet may call it too.
// Safe to call any number of times.
void initProgramResources();
