"""End-to-end cases. Window manners: centred frames, task bar entries, Enter on buttons, the first typing."""

CASES = {}
