// The interface of the fixture's library alpha.
#pragma once
#include "alpha/inner.h"
