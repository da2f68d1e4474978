#pragma once
// Forwards to text/text_encodings.h for the files not yet moved over to it
// (app/serve/, app/main_window.cpp); nothing new includes this one.
#include "text/text_encodings.h"
