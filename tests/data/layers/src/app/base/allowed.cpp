// #include "app/engine/x.h" is a comment
#include "app/base/y.h"
