/* a comment alone */
int x; /* a declaration and a comment */
int y;

