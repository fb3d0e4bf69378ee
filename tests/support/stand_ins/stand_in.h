#pragma once

// Marks a stand-in's functions: those of the system library that it replaces, and those that a test controls it with.
#ifdef RUVO_BUILDING_STAND_IN
#define STAND_IN_API extern "C" __declspec(dllexport)
#else
#define STAND_IN_API extern "C" __declspec(dllimport)
#endif
