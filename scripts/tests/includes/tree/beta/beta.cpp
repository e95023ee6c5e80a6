// beta uses alpha's interface, and strays into its insides.
#include "alpha/alpha.h"
#include "alpha/inner.h"
