#pragma once

// True once Windows has ended every other thread of the exiting process, which is when a DLL's static destructors run.
// Those threads stopped wherever they were, so a lock may stay held for ever and what it guards may be half changed:
// from then on, code must leave shared state alone. False while a DLL is merely being unloaded.
bool ruvo_process_is_exiting();
