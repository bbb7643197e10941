#pragma once
#include "low/GlobalApp.h"
