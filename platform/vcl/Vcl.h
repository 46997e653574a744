// The whole user-interface layer.
#pragma once
#include "Backend.h"
#include "Classes.h"
#include "Controls.h"
#include "Forms.h"
#include "Graphics.h"
#include "StdCtrls.h"
#include "VclMessages.h"
#include "VclTypes.h"
