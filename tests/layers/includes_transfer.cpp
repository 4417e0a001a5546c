// Built as platform code it must not compile: the platform layer sees no
// transfer header. Built as transfer code it compiles.
#include "transfer/layout.h"
