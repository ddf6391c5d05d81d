/* The baseline the codec's whole-process figures are compared with: the
 * classic form of this kind of coder, written here from its public
 * description as a plain C program. LZSS over a 4096-byte window with a
 * 60-byte look-ahead and binary match trees; matches of 3 bytes or more;
 * adaptive Huffman coding of the 314 literal and length symbols; no
 * run-length layer; every byte read with getc and written with putc.
 *
 *   classic e|d IN OUT
 *
 * Output: the 4-byte little-endian size of the input, then the bit stream
 * (without the codec's trailing 0xFF). It is not the codec's format: only
 * the time it takes is of interest. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Must be a power of two, since window positions wrap with & (N - 1). */
#define N 4096
#define F 60
#define THRESHOLD 2
/* One past the last window position. The link arrays have a slot for it, so the tree code can
   write dad[NIL] without testing for a missing child first. */
#define NIL N
/* 256 literals plus one symbol for each length from 3 to 60: 256 - 2 + 60 = 314. A tree with 314
   leaves has T = 627 nodes, and the root R is the last, 626. */
#define N_CHAR (256 - THRESHOLD + F)
#define T (N_CHAR * 2 - 1)
#define R (T - 1)
#define MAX_FREQ 0x8000

static FILE *infile, *outfile;
/* The extra F - 1 bytes repeat the start of the window, so a comparison that begins near the end
   can run on without wrapping. */
static unsigned char text_buf[N + F - 1];
static int match_position, match_length;
/* rson[N + 1] to rson[N + 256] are the roots of 256 trees, one for each first byte. A dad of NIL
   marks a position that is in no tree. */
static int lson[N + 1], rson[N + 257], dad[N + 1];
static unsigned freq[T + 1];
/* Entries from T upwards map a symbol to its leaf: prnt[c + T] is the leaf of c. */
static int prnt[T + N_CHAR];
/* A value below T is the first of two adjacent children; a value of T or more is a leaf for symbol
   son - T. */
static int son[T];
static unsigned getbuf, getlen, putbuf, putlen;

/* Fixed code of a position's upper six bits. */
static unsigned char p_len[64], p_code[64], d_code[256], d_len[256];

/* Hands out consecutive codes, doubling the next code when the length grows. Value 0 gets 3 bits
   and fills d_code[0..31]; the first 4-bit code is then 2, which starts at 2 << 4 = 32. The counts
   fill all 256 entries, so any byte the decoder looks up has a value. */
static void MakeTables(void) {
  /* Counts of upper values per code length 3..8, in order of value. */
  static const int count[6] = {1, 3, 8, 12, 24, 16};
  int v = 0, len, k;
  unsigned code = 0;
  for (len = 3; len <= 8; len++) {
    for (k = 0; k < count[len - 3]; k++, v++, code++) {
      unsigned first = code << (8 - len), i;
      p_len[v] = (unsigned char)len;
      p_code[v] = (unsigned char)first;
      for (i = 0; i < (1u << (8 - len)); i++) {
        d_code[first + i] = (unsigned char)v;
        d_len[first + i] = (unsigned char)len;
      }
    }
    code <<= 1;
  }
}

static void InitTree(void) {
  int i;
  for (i = N + 1; i <= N + 256; i++) rson[i] = NIL;
  for (i = 0; i < N; i++) dad[i] = NIL;
}

/* Adds the string at r to the tree of its first byte and, on the way down, leaves the longest
   match in match_length and match_position. cmp starts at 1 because a root has only a right link. */
static void InsertNode(int r) {
  int i, p, cmp = 1;
  unsigned char* key = &text_buf[r];
  p = N + 1 + key[0];
  rson[r] = lson[r] = NIL;
  match_length = 0;
  for (;;) {
    if (cmp >= 0) {
      if (rson[p] != NIL) {
        p = rson[p];
      } else {
        rson[p] = r;
        dad[r] = p;
        return;
      }
    } else {
      if (lson[p] != NIL) {
        p = lson[p];
      } else {
        lson[p] = r;
        dad[r] = p;
        return;
      }
    }
    for (i = 1; i < F; i++)
      if ((cmp = key[i] - text_buf[p + i]) != 0) break;
    if (i > THRESHOLD) {
      /* The distance back, less one, across the wrap: r = 10 and p = 4090 give (10 - 4090) & 4095
         = 16, so c = 15. */
      int c = ((r - p) & (N - 1)) - 1;
      if (i > match_length) {
        match_position = c;
        if ((match_length = i) >= F) break;
      } else if (i == match_length && c < match_position) {
        /* Among equal lengths the nearest wins, as small positions have the shorter codes. */
        match_position = c;
      }
    }
  }
  /* Only a match of all F bytes gets here. The strings are equal, so r takes over p's place and
     the older p leaves the tree. */
  dad[r] = dad[p];
  lson[r] = lson[p];
  rson[r] = rson[p];
  dad[lson[p]] = r;
  dad[rson[p]] = r;
  if (rson[dad[p]] == p)
    rson[dad[p]] = r;
  else
    lson[dad[p]] = r;
  dad[p] = NIL;
}

static void DeleteNode(int p) {
  int q;
  if (dad[p] == NIL) return;
  if (rson[p] == NIL) {
    q = lson[p];
  } else if (lson[p] == NIL) {
    q = rson[p];
  } else {
    /* With two children, the replacement is the largest node of the left subtree, which keeps the
       order. It is first unhooked from its own parent unless it is p's direct child. */
    q = lson[p];
    if (rson[q] != NIL) {
      do q = rson[q];
      while (rson[q] != NIL);
      rson[dad[q]] = lson[q];
      dad[lson[q]] = dad[q];
      lson[q] = lson[p];
      dad[lson[p]] = q;
    }
    rson[q] = rson[p];
    dad[rson[p]] = q;
  }
  dad[q] = dad[p];
  if (rson[dad[p]] == p)
    rson[dad[p]] = q;
  else
    lson[dad[p]] = q;
  dad[p] = NIL;
}

/* Tops the buffer up to at least 9 bits and takes the highest of its 16. Past the end of the file
   zero bytes are supplied. */
static int GetBit(void) {
  int i;
  while (getlen <= 8) {
    if ((i = getc(infile)) < 0) i = 0;
    getbuf |= (unsigned)i << (8 - getlen);
    getlen += 8;
  }
  i = (getbuf >> 15) & 1;
  getbuf = (getbuf << 1) & 0xFFFF;
  getlen--;
  return i;
}

static int GetByte(void) {
  unsigned i;
  while (getlen <= 8) {
    int c = getc(infile);
    if (c < 0) c = 0;
    getbuf |= (unsigned)c << (8 - getlen);
    getlen += 8;
  }
  i = (getbuf >> 8) & 0xFF;
  getbuf = (getbuf << 8) & 0xFFFF;
  getlen -= 8;
  return (int)i;
}

/* Appends the top l bits of c. With putlen = 5 and l = 13, two bytes go out, putlen becomes 2, and
   the two bits that c >> 5 had dropped are recovered by c << 11. */
static void Putcode(int l, unsigned c) {
  putbuf |= c >> putlen;
  if ((putlen += l) >= 8) {
    putc((int)(putbuf >> 8) & 0xFF, outfile);
    if ((putlen -= 8) >= 8) {
      putc((int)putbuf & 0xFF, outfile);
      putlen -= 8;
      putbuf = (c << (l - putlen)) & 0xFFFF;
    } else {
      putbuf = (putbuf << 8) & 0xFFFF;
    }
  }
}

static void StartHuff(void) {
  int i, j;
  for (i = 0; i < N_CHAR; i++) {
    freq[i] = 1;
    son[i] = i + T;
    prnt[i + T] = i;
  }
  i = 0;
  j = N_CHAR;
  while (j <= R) {
    freq[j] = freq[i] + freq[i + 1];
    son[j] = i;
    prnt[i] = prnt[i + 1] = j;
    i += 2;
    j++;
  }
  /* A sentinel above any count, which stops the search in Update at the root. */
  freq[T] = 0xFFFF;
  /* Node 0 is never a parent, so 0 ends Update's climb. */
  prnt[R] = 0;
}

/* Halves every count and builds the tree again. */
static void Reconst(void) {
  int i, j, k;
  unsigned f, l;
  /* Gathers the leaves at the front in their existing order. Rounding up keeps a count of 1 at 1,
     never 0. */
  for (i = j = 0; i < T; i++) {
    if (son[i] >= T) {
      freq[j] = (freq[i] + 1) / 2;
      son[j] = son[i];
      j++;
    }
  }
  for (i = 0, j = N_CHAR; j < T; i += 2, j++) {
    k = i + 1;
    f = freq[j] = freq[i] + freq[k];
    /* Finds the place that keeps the counts ascending. The sum is no less than either child, so
       the search stops at the second child at the latest. */
    for (k = j - 1; f < freq[k]; k--) {}
    k++;
    l = (unsigned)(j - k);
    memmove(&freq[k + 1], &freq[k], l * sizeof freq[0]);
    freq[k] = f;
    memmove(&son[k + 1], &son[k], l * sizeof son[0]);
    son[k] = i;
  }
  for (i = 0; i < T; i++) {
    if ((k = son[i]) >= T)
      prnt[k] = i;
    else
      prnt[k] = prnt[k + 1] = i;
  }
}

static void Update(int c) {
  int i, j, l;
  unsigned k;
  if (freq[R] == MAX_FREQ) Reconst();
  c = prnt[c + T];
  do {
    k = ++freq[c];
    /* Counts must not decrease with the index. If 5, 5, 5, 7 has its first node raised to 6, that
       node trades places with the last 5, giving 5, 5, 6, 7; the subtrees move along. */
    if (k > freq[l = c + 1]) {
      while (k > freq[++l]) {}
      l--;
      freq[c] = freq[l];
      freq[l] = k;
      i = son[c];
      prnt[i] = l;
      if (i < T) prnt[i + 1] = l;
      j = son[l];
      son[l] = i;
      prnt[j] = c;
      if (j < T) prnt[j + 1] = c;
      son[c] = j;
      c = l;
    }
  } while ((c = prnt[c]) != 0);
}

/* Climbs from leaf to root, so the last bit of the code is found first; shifting in from the top
   turns the order round. An odd node is a second child, bit 1. Bits pushed out of i by codes
   longer than 16 are caught in deep. */
static void EncodeChar(unsigned c) {
  unsigned i = 0;
  int j = 0, k = prnt[c + T];
  unsigned deep = 0;
  do {
    deep = (deep >> 1) | ((i & 1) << 15);
    i >>= 1;
    if (k & 1) i += 0x8000;
    j++;
  } while ((k = prnt[k]) != R);
  if (j <= 16) {
    Putcode(j, i);
  } else {
    Putcode(16, i);
    Putcode(j - 16, deep);
  }
  Update((int)c);
}

/* Position 1000 has upper part 15, a 6-bit code, and lower part 40 in six plain bits. Positions
   below 64 take 9 bits in all. */
static void EncodePosition(unsigned c) {
  unsigned i = c >> 6;
  Putcode(p_len[i], (unsigned)p_code[i] << 8);
  Putcode(6, (c & 0x3F) << 10);
}

static int DecodeChar(void) {
  unsigned c = (unsigned)son[R];
  while (c < T) c = (unsigned)son[c + (unsigned)GetBit()];
  c -= T;
  /* The same update as in EncodeChar, after the same symbol; without it the two trees would drift
     apart. */
  Update((int)c);
  return (int)c;
}

static int DecodePosition(void) {
  unsigned i = (unsigned)GetByte(), c = (unsigned)d_code[i] << 6;
  /* The byte already holds 8 - d_len of the six lower bits, so d_len - 2 are still to be read: one
     for a 3-bit code. */
  int j = d_len[i] - 2;
  while (j--) i = (i << 1) + (unsigned)GetBit();
  return (int)(c | (i & 0x3F));
}

static void Encode(void) {
  long textsize;
  int i, c, len, r, s, last_match_length;
  fseek(infile, 0, SEEK_END);
  textsize = ftell(infile);
  rewind(infile);
  for (i = 0; i < 4; i++) putc((int)(textsize >> (8 * i)) & 0xFF, outfile);
  if (textsize == 0) return;
  StartHuff();
  InitTree();
  s = 0;
  r = N - F;
  /* Decode presets the same spaces, since matches may reach back into them before any real text is
     there. */
  for (i = s; i < r; i++) text_buf[i] = ' ';
  for (len = 0; len < F && (c = getc(infile)) != EOF; len++) text_buf[r + len] = (unsigned char)c;
  for (i = 1; i <= F; i++) InsertNode(r - i);
  InsertNode(r);
  do {
    /* Near the end of the input a match can run on into old bytes beyond the look-ahead, so it is
       cut to what is left. */
    if (match_length > len) match_length = len;
    if (match_length <= THRESHOLD) {
      match_length = 1;
      EncodeChar(text_buf[r]);
    } else {
      EncodeChar((unsigned)(255 - THRESHOLD + match_length));
      EncodePosition((unsigned)match_position);
    }
    last_match_length = match_length;
    for (i = 0; i < last_match_length && (c = getc(infile)) != EOF; i++) {
      /* The old string must leave its tree before its first byte is overwritten, because the
         tree's order depends on the text. */
      DeleteNode(s);
      text_buf[s] = (unsigned char)c;
      if (s < F - 1) text_buf[s + N] = (unsigned char)c;
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      InsertNode(r);
    }
    /* The input has run out: the window still advances over the rest of the match, but the
       look-ahead shrinks instead of being refilled. */
    while (i++ < last_match_length) {
      DeleteNode(s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len) InsertNode(r);
    }
  } while (len > 0);
  if (putlen) putc((int)(putbuf >> 8) & 0xFF, outfile);
}

static void Decode(void) {
  int i, j, k, r, c;
  long count, textsize = 0;
  for (i = 0; i < 4; i++) {
    if ((c = getc(infile)) == EOF) return;
    textsize |= (long)c << (8 * i);
  }
  if (textsize == 0) return;
  StartHuff();
  for (i = 0; i < N - F; i++) text_buf[i] = ' ';
  r = N - F;
  for (count = 0; count < textsize;) {
    c = DecodeChar();
    if (c < 256) {
      putc(c, outfile);
      text_buf[r++] = (unsigned char)c;
      r &= N - 1;
      count++;
    } else {
      i = (r - DecodePosition() - 1) & (N - 1);
      j = c - 255 + THRESHOLD;
      for (k = 0; k < j; k++) {
        /* Copied byte by byte because source and target may overlap: at distance 1 each byte read
           is the one just written. */
        c = text_buf[(i + k) & (N - 1)];
        putc(c, outfile);
        text_buf[r++] = (unsigned char)c;
        r &= N - 1;
        count++;
      }
    }
  }
}

int main(int argc, char** argv) {
  if (argc != 4 || (strcmp(argv[1], "e") != 0 && strcmp(argv[1], "d") != 0)) {
    fprintf(stderr, "usage: classic e|d IN OUT\n");
    return 2;
  }
  infile = fopen(argv[2], "rb");
  outfile = fopen(argv[3], "wb");
  if (!infile || !outfile) {
    fprintf(stderr, "classic: cannot open %s\n", infile ? argv[3] : argv[2]);
    return 1;
  }
  MakeTables();
  if (argv[1][0] == 'e')
    Encode();
  else
    Decode();
  fclose(infile);
  /* Closing flushes the last buffered output, so a failure there becomes exit status 1. */
  return fclose(outfile) != 0;
}
