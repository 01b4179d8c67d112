int x;
/* never closed
still open
