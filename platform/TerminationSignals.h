#pragma once
// The desktop's end of a program: SIGTERM (logout, shutdown), SIGHUP (its terminal
// closed) and SIGINT (Ctrl+C) close the main window as its close box does, from the
// message loop: the close query and the close handler run, and an allowed close ends the
// program the usual way. A second signal while that runs ends the program at once.
#include <functional>

namespace vcl::Application {

// closeMainWindow asks the main window to close and gives whether it did; a refused
// close leaves the program running, and the next signal asks again.
void CloseOnTerminationSignals(std::function<bool()> closeMainWindow);

} // namespace vcl::Application
