#pragma once
// Forwards to text/ascii.h for the files not yet moved over to it
// (app/serve/, app/main_window.cpp); nothing new includes this one.
#include "text/ascii.h"
