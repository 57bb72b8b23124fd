// Formulas of school mathematics, physics and chemistry with the Word equation each becomes,
// as `mathShape` pictures it: runs are quoted, `nor` marks a run of ordinary text, `sty` an
// upright name. The conversion's table of cases and LibreOffice's round trip both use it.

/** U+2003, the em space of \quad. */
const EM = '\u2003';

const grid = (columns: number, align = 'left') =>
  `m{baseJc=center cGpRule=2 mcs[${Array.from({ length: columns }, () => `mc[mcPr[count=1 mcJc=${align}]]`).join(' ')}]}`;
const twoByTwo = (a: string, b: string, c: string, d: string) =>
  `${grid(2, 'center')}(mr(e("${a}") e("${b}")) mr(e("${c}") e("${d}")))`;

export const FORMULA_CASES: readonly (readonly [latex: string, shape: string])[] = [
  ['\\frac{a}{b}', 'f(num("a") den("b"))'],
  ['x^2', 'sSup(e("x") sup("2"))'],
  ['x_1', 'sSub(e("x") sub("1"))'],
  ['x_i^2', 'sSubSup(e("x") sub("i") sup("2"))'],
  ['\\sqrt{x}', 'rad{degHide=1}(deg() e("x"))'],
  ['\\sqrt[3]{x}', 'rad(deg("3") e("x"))'],
  ['\\vec{u}', 'acc{chr=⃗}(e("u"))'],
  ['\\overrightarrow{AB}', 'acc{chr=⃗}(e("A" "B"))'],
  ['\\bar{x}', 'acc{chr=̅}(e("x"))'],
  ['\\hat{x}', 'acc{chr=̂}(e("x"))'],
  // An accent the teacher wrote stays an accent, also over a letter Vietnamese marks alike.
  ['\\hat{A}', 'acc{chr=̂}(e("A"))'],
  ['\\tilde{x}', 'acc{chr=̃}(e("x"))'],
  ['\\dot{x}', 'acc{chr=̇}(e("x"))'],
  ['\\ddot{x}', 'acc{chr=̈}(e("x"))'],
  ['\\overline{AB}', 'bar{pos=top}(e("A" "B"))'],
  ['\\overset{t}{=}', 'limUpp(e(nor"=") lim("t"))'],
  ['\\underset{a}{x}', 'limLow(e("x") lim("a"))'],
  ['\\overset{\\frown}{AB}', 'limUpp(e("A" "B") lim("⌢"))'],
  // A stack on a stack of the same kind holds the inner one in a delimiter without characters:
  // LibreOffice reads the two as one script on another, an error.
  [
    '\\overset{1}{\\overset{2}{x}}',
    'limUpp(e(d{begChr= endChr= grow=1}(e(limUpp(e("x") lim("2"))))) lim("1"))',
  ],
  [
    '\\stackrel{a}{\\stackrel{b}{=}}',
    'limUpp(e(d{begChr= endChr= grow=1}(e(limUpp(e(nor"=") lim("b"))))) lim("a"))',
  ],
  ['\\overset{1}{\\underset{2}{x}}', 'limUpp(e(limLow(e("x") lim("2"))) lim("1"))'],
  ['\\mathbb{R}', '"ℝ"'],
  ['\\mathbb{N}^*', 'sSup(e("ℕ") sup("∗"))'],
  ['\\mathbb{P}', '"P"'],
  ['\\sin x', 'sty"sin" "x"'],
  ['\\mathrm{d}', 'sty"d"'],
  ['\\left( \\frac{1}{2} \\right)', 'd{begChr=( endChr=) grow=1}(e(f(num("1") den("2"))))'],
  ['(x)', '"(" "x" ")"'],
  // A script on a closing bracket belongs to the bracket; a half-open interval pairs two
  // different brackets; a bracket left open or closed alone still makes one object.
  ['x(12 - 2x)^2', '"x" sSup(e(d{begChr=( endChr=) grow=1}(e("12" "−" "2" "x"))) sup("2"))'],
  [
    '((x+1)^2 + 1)^3',
    'sSup(e(d{begChr=( endChr=) grow=1}(e(sSup(e(d{begChr=( endChr=) grow=1}(e("x" "+" "1"))) sup("2")) "+" "1"))) sup("3"))',
  ],
  ['(a+b)_{n}^{2}', 'sSubSup(e(d{begChr=( endChr=) grow=1}(e("a" "+" "b"))) sub("n") sup("2"))'],
  ['[1; 3)', 'd{begChr=[ endChr=) grow=1}(e("1" ";" "3"))'],
  ['f(x) + (x', '"f" "(" "x" ")" "+" d{begChr=( endChr= grow=1}(e("x"))'],
  ['x)^2', 'sSup(e(d{begChr= endChr=) grow=1}(e("x"))) sup("2"))'],
  ['\\left| x \\right|', 'd{begChr=| endChr=| grow=1}(e("x"))'],
  ['\\left\\| x \\right\\|', 'd{begChr=‖ endChr=‖ grow=1}(e("x"))'],
  ['\\left[ 0; 1 \\right)', 'd{begChr=[ endChr=) grow=1}(e("0" ";" "1"))'],
  // A side left empty (\\right.) closes, or opens, the delimiter where its group does; a sized
  // bracket is a plain one.
  ['\\left( x + 1 \\right.', 'd{begChr=( endChr= grow=1}(e("x" "+" "1"))'],
  ['\\left. x \\right|_0^1', 'sSubSup(e(d{begChr= endChr=| grow=1}(e("x"))) sub("0") sup("1"))'],
  ['p = \\bigl( q + r \\bigr) s', '"p" "=" "(" "q" "+" "r" ")" "s"'],

  // Text in a formula: one run, letters composed, never marks stacked over letters.
  ['\\text{diện tích đáy}', 'nor"diện tích đáy"'],
  ['S_{\\text{đáy}} = \\text{Diện tích}', 'sSub(e("S") sub(nor"đáy")) "=" nor"Diện tích"'],
  ['\\text{ẤẦẨẪẬ ắằẳẵặ ÍÌỈĨỊ ýỳỷỹỵ}', 'nor"ẤẦẨẪẬ ắằẳẵặ ÍÌỈĨỊ ýỳỷỹỵ"'],
  ['\\textbf{Trường}', 'nor"Trường"'],
  // … and outside \text{} too: every letter of a Vietnamese word is text of that word.
  ['S_{đáy}', 'sSub(e("S") sub(nor"đáy"))'],
  ['\\mathrm{đáy}', 'nor"đáy"'],
  ['\\operatorname{đáy}', 'nor"đáy"'],
  [
    'V = \\frac{1}{3} S_{đáy} \\cdot h_{chóp}',
    '"V" "=" f(num("1") den("3")) sSub(e("S") sub(nor"đáy")) "⋅" sSub(e("h") sub(nor"chóp"))',
  ],
  ['\\frac{ĐÁY}{ưu}', 'f(num(nor"ĐÁY") den(nor"ưu"))'],
  ['ẫ + ợ = ệ', 'nor"ẫ" "+" nor"ợ" "=" nor"ệ"'],
  // A script without braces still takes one letter, as on screen.
  ['S_đáy', 'sSub(e("S") sub(nor"đ")) nor"áy"'],
  // Letters typed as a base letter and a combining mark are composed first.
  ['S_{đa\u0301y}', 'sSub(e("S") sub(nor"đáy"))'],
  ['\\text{Die\u0323\u0302n ti\u0301ch}', 'nor"Diện tích"'],
  [
    '\\underbrace{a+b+c}_{\\text{3 so\u0302\u0301}}',
    'limLow(e(groupChr{chr=⏟ pos=bot vertJc=top}(e("a" "+" "b" "+" "c"))) lim(nor"3 số"))',
  ],

  // A binomial coefficient: a stack without a bar inside its brackets.
  ['\\binom{n}{k}', 'd{begChr=( endChr=) grow=1}(e(f{type=noBar}(num("n") den("k"))))'],
  ['{n \\choose k}', 'd{begChr=( endChr=) grow=1}(e(f{type=noBar}(num("n") den("k"))))'],
  [
    'C_{n}^{k} = \\binom{n}{k}',
    'sSubSup(e("C") sub("n") sup("k")) "=" d{begChr=( endChr=) grow=1}(e(f{type=noBar}(num("n") den("k"))))',
  ],

  // An n-ary operator holds its operand: up to a relation, for a sum or a product up to a
  // plus or minus, for an integral through its differential.
  ['\\sum_{i=1}^{n} i', 'nary{chr=∑ limLoc=undOvr}(sub("i" "=" "1") sup("n") e("i"))'],
  [
    '\\displaystyle\\sum_{i=1}^{n} i',
    'nary{chr=∑ limLoc=undOvr}(sub("i" "=" "1") sup("n") e("i"))',
  ],
  ['\\prod_{k=1}^n k', 'nary{chr=∏ limLoc=undOvr}(sub("k" "=" "1") sup("n") e("k"))'],
  ['\\sum^{n} a', 'nary{chr=∑ limLoc=undOvr subHide=1}(sub() sup("n") e("a"))'],
  [
    '\\sum_{i=1}^{n} i^2 = \\frac{n(n+1)(2n+1)}{6}',
    'nary{chr=∑ limLoc=undOvr}(sub("i" "=" "1") sup("n") e(sSup(e("i") sup("2")))) "=" f(num("n" "(" "n" "+" "1" ")" "(" "2" "n" "+" "1" ")") den("6"))',
  ],
  ['\\sum_{k=1}^{n} k + 1', 'nary{chr=∑ limLoc=undOvr}(sub("k" "=" "1") sup("n") e("k")) "+" "1"'],
  [
    '\\sum_{i=1}^{n} \\sum_{j=1}^{m} a_{ij}',
    'nary{chr=∑ limLoc=undOvr}(sub("i" "=" "1") sup("n") e(nary{chr=∑ limLoc=undOvr}(sub("j" "=" "1") sup("m") e(sSub(e("a") sub("i" "j"))))))',
  ],
  [
    '\\sum_{i=1}^{n} (a_i + b_i) = S',
    'nary{chr=∑ limLoc=undOvr}(sub("i" "=" "1") sup("n") e("(" sSub(e("a") sub("i")) "+" sSub(e("b") sub("i")) ")")) "=" "S"',
  ],
  [
    '\\lim_{x \\to 1} (x^2 + 1) - 2',
    'func(fName(limLow(e(sty"lim") lim("x" "→" "1"))) e("(" sSup(e("x") sup("2")) "+" "1" ")")) "−" "2"',
  ],
  ['\\prod_{k=1}^{n} -k', 'nary{chr=∏ limLoc=undOvr}(sub("k" "=" "1") sup("n") e("−" "k"))'],
  // Nothing to hold: the sign keeps its limits as scripts.
  ['\\sum_{i=1}^{n} = S', 'sSubSup(e("∑") sub("i" "=" "1") sup("n")) "=" "S"'],
  [
    '\\int_0^1 f(x)\\,dx',
    'nary{limLoc=subSup}(sub("0") sup("1") e("f" "(" "x" ")" nor"\u2009" "d" "x"))',
  ],
  [
    '\\int_1^2 x^2 + 1 \\, dx = \\frac{10}{3}',
    'nary{limLoc=subSup}(sub("1") sup("2") e(sSup(e("x") sup("2")) "+" "1" nor"\u2009" "d" "x")) "=" f(num("10") den("3"))',
  ],
  [
    '\\int_0^{\\pi} \\sin x \\, \\mathrm{d}x',
    'nary{limLoc=subSup}(sub("0") sup("π") e(sty"sin" "x" nor"\u2009" sty"d" "x"))',
  ],
  ['\\int^{1} f', 'nary{limLoc=subSup subHide=1}(sub() sup("1") e("f"))'],
  ['\\int f', '"∫" "f"'],

  // Cases and alternatives: a brace or a bracket around a grid of cells.
  [
    'f(x)=\\begin{cases} x & x>0 \\\\ -x & x\\le 0 \\end{cases}',
    `"f" "(" "x" ")" "=" d{begChr={ endChr= grow=1}(e(${grid(2)}(mr(e("x") e("x" ">" "0")) mr(e("−" "x") e("x" "≤" "0")))))`,
  ],
  [
    'f(x)=\\begin{cases} x^2 & \\text{khi } x \\ge 0 \\\\ -x & \\text{khi } x < 0 \\end{cases}',
    `"f" "(" "x" ")" "=" d{begChr={ endChr= grow=1}(e(${grid(2)}(mr(e(sSup(e("x") sup("2"))) e(nor"khi " "x" "≥" "0")) mr(e("−" "x") e(nor"khi " "x" "<" "0")))))`,
  ],
  // A row with an empty cell, or fewer cells, fills it with a space.
  [
    'f(x)=\\begin{cases} 1 & x>0 \\\\ 0 & \\end{cases}',
    `"f" "(" "x" ")" "=" d{begChr={ endChr= grow=1}(e(${grid(2)}(mr(e("1") e("x" ">" "0")) mr(e("0") e(nor" ")))))`,
  ],
  [
    'f(x)=\\begin{cases} 1 \\\\ 0 & x<0 \\end{cases}',
    `"f" "(" "x" ")" "=" d{begChr={ endChr= grow=1}(e(${grid(2)}(mr(e("1") e(nor" ")) mr(e("0") e("x" "<" "0")))))`,
  ],
  [
    '\\left[\\begin{array}{l} x=1\\\\ x=2 \\end{array}\\right.',
    `d{begChr=[ endChr= grow=1}(e(${grid(1)}(mr(e("x" "=" "1")) mr(e("x" "=" "2")))))`,
  ],
  [
    '\\left\\{\\begin{array}{l} x+y=3\\\\ x-y=1 \\end{array}\\right.',
    `d{begChr={ endChr= grow=1}(e(${grid(1)}(mr(e("x" "+" "y" "=" "3")) mr(e("x" "−" "y" "=" "1")))))`,
  ],

  // Matrices: a grid of cells inside the environment's own delimiters, none for matrix.
  [
    'A=\\begin{pmatrix} 1 & 2 \\\\ 3 & 4 \\end{pmatrix}',
    `"A" "=" d{begChr=( endChr=) grow=1}(e(${twoByTwo('1', '2', '3', '4')}))`,
  ],
  [
    'A=\\begin{bmatrix} 1 & 2 \\\\ 3 & 4 \\end{bmatrix}',
    `"A" "=" d{begChr=[ endChr=] grow=1}(e(${twoByTwo('1', '2', '3', '4')}))`,
  ],
  [
    'A=\\begin{Bmatrix} 1 & 2 \\\\ 3 & 4 \\end{Bmatrix}',
    `"A" "=" d{begChr={ endChr=} grow=1}(e(${twoByTwo('1', '2', '3', '4')}))`,
  ],
  [
    '\\begin{vmatrix} a & b \\\\ c & d \\end{vmatrix} = ad - bc',
    `d{begChr=| endChr=| grow=1}(e(${twoByTwo('a', 'b', 'c', 'd')})) "=" "a" "d" "−" "b" "c"`,
  ],
  [
    '\\begin{Vmatrix} a & b \\\\ c & d \\end{Vmatrix}',
    `d{begChr=‖ endChr=‖ grow=1}(e(${twoByTwo('a', 'b', 'c', 'd')}))`,
  ],
  ['B=\\begin{matrix} a & b \\\\ c & d \\end{matrix}', `"B" "=" ${twoByTwo('a', 'b', 'c', 'd')}`],
  [
    '\\left( \\begin{array}{cc} 1 & 2 \\\\ 3 & 4 \\end{array} \\right)',
    `d{begChr=( endChr=) grow=1}(e(${twoByTwo('1', '2', '3', '4')}))`,
  ],
  [
    '\\left| \\begin{array}{cc} 1 & 2 \\\\ 3 & 4 \\end{array} \\right|',
    `d{begChr=| endChr=| grow=1}(e(${twoByTwo('1', '2', '3', '4')}))`,
  ],
  [
    '\\begin{pmatrix} x \\\\ y \\end{pmatrix}^T',
    `sSup(e(d{begChr=( endChr=) grow=1}(e(${grid(1, 'center')}(mr(e("x")) mr(e("y")))))) sup("T"))`,
  ],
  [
    '\\begin{matrix*}[r] 10 & -1 \\\\ 2 & 3 \\end{matrix*}',
    `${grid(2, 'right')}(mr(e("10") e("−" "1")) mr(e("2") e("3")))`,
  ],

  // Spaces stay spaces (a negative one is none); a drawn blank prints as a line to write on,
  // an invisible strut as nothing.
  [
    'x = 1 \\quad \\text{hoặc} \\qquad x = -2',
    `"x" "=" "1" nor"${EM}hoặc${EM}${EM}" "x" "=" "−" "2"`,
  ],
  ['a\\,b\\;c\\!d\\ e', '"a" nor"\u2009" "b" nor"\u2005\u200a" "c" "d" nor" " "e"'],
  ['x = \\rule{2cm}{0.4pt}', '"x" "=" nor"___________"'],
  ['\\rule{0pt}{1em}x', '"x"'],

  // Limits hold what they are the limit of; a sign that ends a script (a one-sided limit,
  // an ion's charge) is text.
  ['\\lim_{x \\to 0} x', 'func(fName(limLow(e(sty"lim") lim("x" "→" "0"))) e("x"))'],
  ['\\max_{x} f', 'func(fName(limLow(e(sty"max") lim("x"))) e("f"))'],
  [
    '\\left( \\lim_{x \\to 0} f(x) \\right)',
    'd{begChr=( endChr=) grow=1}(e(func(fName(limLow(e(sty"lim") lim("x" "→" "0"))) e("f" "(" "x" ")"))))',
  ],
  [
    '\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1',
    'func(fName(limLow(e(sty"lim") lim("x" "→" "0"))) e(f(num(sty"sin" "x") den("x")))) "=" "1"',
  ],
  [
    '\\lim_{x \\to 0^+} f(x)',
    'func(fName(limLow(e(sty"lim") lim("x" "→" sSup(e("0") sup(nor"+"))))) e("f" "(" "x" ")"))',
  ],
  [
    '\\lim_{x \\to 2^-} \\frac{1}{x-2} = -\\infty',
    'func(fName(limLow(e(sty"lim") lim("x" "→" sSup(e("2") sup(nor"−"))))) e(f(num("1") den("x" "−" "2")))) "=" "−" sty"∞"',
  ],
  [
    '\\lim_{x \\to +\\infty} \\left(1 + \\frac{1}{x}\\right)^x = e',
    'func(fName(limLow(e(sty"lim") lim("x" "→" "+" sty"∞"))) e(sSup(e(d{begChr=( endChr=) grow=1}(e("1" "+" f(num("1") den("x"))))) sup("x")))) "=" "e"',
  ],
  ['SO_4^{2-}', '"S" sSubSup(e("O") sub("4") sup("2" nor"−"))'],
  ['\\mathrm{Cu^{2+}}', 'sty"C" sSup(e(sty"u") sup("2" nor"+"))'],
  [
    '[\\text{Fe(CN)}_6]^{4-}',
    'sSup(e(d{begChr=[ endChr=] grow=1}(e(sSub(e(nor"Fe(CN)") sub("6"))))) sup("4" nor"−"))',
  ],
  ['\\left[\\text{abc}\\right]', 'd{begChr=[ endChr=] grow=1}(e(nor"abc"))'],
  ['[\\mathrm{H^+}]', '"[" sSup(e(sty"H") sup(nor"+")) "]"'],
  [
    '[\\text{H}^+][\\text{OH}^-] = 10^{-14}',
    '"[" sSup(e(nor"H") sup(nor"+")) "]" "[" sSup(e(nor"OH") sup(nor"−")) "]" "=" sSup(e("10") sup("−" "14"))',
  ],
  // Braces under and over a stretch, with or without a label.
  [
    '\\underbrace{a+b}_{n}',
    'limLow(e(groupChr{chr=⏟ pos=bot vertJc=top}(e("a" "+" "b"))) lim("n"))',
  ],
  ['\\underbrace{x}', 'groupChr{chr=⏟ pos=bot vertJc=top}(e("x"))'],
  [
    '\\overbrace{x+y}^{n}',
    'limUpp(e(groupChr{chr=⏞ pos=top vertJc=bot}(e("x" "+" "y"))) lim("n"))',
  ],
  ['', ''],
];
