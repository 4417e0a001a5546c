// Built as transfer code it must not compile: the transfer layer sees no
// window header. Built as the window's code it compiles.
#include "app/ZMInstallMGR.h"
