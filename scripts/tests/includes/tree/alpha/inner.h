// A header internal to alpha, opened to gamma alone.
#pragma once
