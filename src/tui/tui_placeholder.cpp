// The window system's units are added beside this file.
