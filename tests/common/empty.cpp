// Keeps the helper library non-empty while tests/common holds headers only.
