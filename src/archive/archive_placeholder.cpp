// The archive engine's readers are added beside this file.
