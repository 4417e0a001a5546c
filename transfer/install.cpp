#include "app/ZMInstallMGR.h"

long ZMInstallMGR::onCmdInstall(FXObject*, FXSelector, void*) { return 1; }
