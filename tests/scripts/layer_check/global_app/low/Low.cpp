#include "low/GlobalApp.h"
