"""End-to-end cases. Sound trouble: leaked streams, a frozen sound server, huge files, odd file names."""

CASES = {}
