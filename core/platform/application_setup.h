#pragma once
// The application object's settings both hosts share (the Linux host in runner/, the Qt engine behind the
// Windows host), so the program looks and names itself the same on both.

namespace tavimo {

// Before the application object is made: the heap's arenas, attributes and the program's names and version.
void prepareApplication();
// Once it exists: the style.
void styleApplication();

}  // namespace tavimo
