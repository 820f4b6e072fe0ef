// Venues, company levels and business natures.
void registerFlatListWindows() {}
