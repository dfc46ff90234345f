#include "trace/ScopeGraph.h"

// placeholder: the math and FFT traces come with the math and spectrum steps.
void CScopeGraph::UpdateMathAndFFT() {}
