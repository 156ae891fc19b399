#include "workspaces/nutritionist/nutritionist_screens.h"
