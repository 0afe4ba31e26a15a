"""End-to-end cases. The armed night on a desktop: keep-awake lock, a live window during the tone, honest status, the trail."""

CASES = {}
