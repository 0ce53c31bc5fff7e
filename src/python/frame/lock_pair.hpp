// The pair locks now live in the core; this name stays for the files that still include it here.
#pragma once

#include "core/utils/lock_pair.hpp"
