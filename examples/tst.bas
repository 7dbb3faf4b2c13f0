REM Shelf stock for the store room
' Sizes are named once and used everywhere below.
CONST SHELVES = 4, BOXES = SHELVES * 6
CONST PRICE = 8, FEE = PRICE / 2 + 1

DIM Count AS INTEGER, Total AS INTEGER, Full AS INTEGER
DIM Damaged AS INTEGER
DIM Stock(1 TO SHELVES, 1 TO BOXES) AS BYTE   ' one byte per box

Damaged = 2
Count = BOXES - Damaged        ' boxes we can still sell
Total = Count * PRICE + FEE    ' eight units a box, plus the fee
Full = Count >= BOXES          ' -1 when every box can be sold
Count = Count + 1
