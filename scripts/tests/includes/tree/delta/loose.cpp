// A source that no unit declares.
