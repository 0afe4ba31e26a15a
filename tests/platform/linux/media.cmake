# tests of the media backend
