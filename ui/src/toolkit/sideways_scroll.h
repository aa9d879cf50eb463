#pragma once

class QScrollArea;

// A strip wider than the screen (filter chips, header actions) with its
// scroll bars hidden: a finger drags it sideways, and a mouse wheel's
// up/down turns into left/right, so its last entries can be reached.
void enableSidewaysScrolling(QScrollArea* area);
