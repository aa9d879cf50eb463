#pragma once

#include "state/pda_offline_queue.h"

class ScreenAction;
class ScreenHost;

// Says what became of a document's completion sent through the offline queue:
// a success toast, a "kept offline" warning, or the refusal as the action's
// failure. Gives the outcome so the screen can reload or show its offline
// banner; the screen must still be shown (check the action first).
PdaSendResult::Outcome reportCompletion(const PdaSendResult& result, ScreenHost& host,
                                        const ScreenAction& action);
