// Numbers as text for the reports.
#ifndef CALFIRST_PICKING_NUMBER_TEXT_H
#define CALFIRST_PICKING_NUMBER_TEXT_H

#include <string>

namespace calfirst_picking {

// The shortest text that reads back to the same value.
std::string ShortestText(float value);
std::string ShortestText(double value);
// The same appended to out.
void AppendShortest(float value, std::string& out);
void AppendShortest(double value, std::string& out);
// A whole number appended to out.
void AppendInteger(long long value, std::string& out);

// The float's shortest text read as a double, so JSON shows 0.1 and not
// 0.100000001490116.
double FloatAsShortDouble(float value);

// The value rounded to that many significant digits, so that its shortest
// text is no longer than they are.
double RoundToSignificant(double value, int digits);

// printf-style "%.*g" for people.
std::string SignificantText(double value, int digits);

}  // namespace calfirst_picking

#endif
