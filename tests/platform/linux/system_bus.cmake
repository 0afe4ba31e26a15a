# tests of the system bus backend
