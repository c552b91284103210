// The direct convolution's inner loop, on its own: see tests/convolution/CMakeLists.txt.
// No headers, so no inline function of another file is compiled here with these flags.
namespace convtest
{
void addScaled (double* y, const double* h, int count, double value)
{
    for (int t = 0; t < count; ++t)
        y[t] += value * h[t];
}
} // namespace convtest
