// gamma is alpha's named friend for inner.h.
#include "alpha/inner.h"
#include "gamma/gamma.h"
