#pragma once

#include "ProFixture.h"

#include "support/GraphInspection.h"
