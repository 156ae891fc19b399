#include "workspaces/trainer/trainer_screens.h"
