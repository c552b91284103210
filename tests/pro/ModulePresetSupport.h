#pragma once

#include "ProFixture.h"
#include "support/GraphTestSupport.h"
