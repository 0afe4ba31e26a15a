// replaced by the system bus backend
