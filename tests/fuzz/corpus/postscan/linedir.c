int a;
#line 200 "gen.y"
int class;
#line 300
int this;
#line 400"other.y"
int try;
# line 7 "x.y"
int catch;
