#pragma once

// Gives the kit's self-drawn widgets the roles an assistive client expects
// of what they look like: an ElidedLabel is text, a ModalSheet a dialog.
// Without it they are anonymous "client" areas and a screen reader announces
// their name with no hint of what they are. Safe to call more than once; the
// widgets concerned call it as they are made.
void installAccessibleRoles();
