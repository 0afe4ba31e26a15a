// replaced by the media backend
