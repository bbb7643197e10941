#include "platform/linux/Backend.h"
