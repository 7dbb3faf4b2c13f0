REM Shelf stock for the store room
' Sizes are named once and used everywhere below.
CONST SHELVES = 4, BOXES = SHELVES * 6
CONST PRICE = 8, FEE = PRICE / 2 + 1

DIM Count AS INTEGER, Total AS INTEGER, Full AS INTEGER
DIM Damaged AS INTEGER, Shelf AS INTEGER, Rating AS INTEGER
DIM Stock(1 TO SHELVES, 1 TO BOXES) AS BYTE   ' one byte per box

Damaged = 2
Count = BOXES - Damaged        ' boxes we can still sell
Total = Count * PRICE + FEE    ' eight units a box, plus the fee
Full = Count >= BOXES          ' -1 when every box can be sold

' Walk the shelves from the top down; the bottom one holds the spare box.
FOR Shelf = SHELVES TO 1 STEP -1
    IF Shelf = 1 THEN
        Count = Count + 1
    ELSE
        Total = Total + PRICE  ' shelf rent
    END IF
NEXT Shelf

' Rate the stock: empty, under half full, under full, or full.
SELECT CASE Count
CASE 0
    Rating = 0
CASE IS < BOXES / 2
    Rating = 1
CASE IS < BOXES
    Rating = 2
CASE ELSE
    Rating = 3
END SELECT

' Round the total down to whole boxes.
DO WHILE Total MOD PRICE <> 0
    Total = Total - 1
LOOP

' What the filled boxes of a shelf are worth; a full shelf earns the fee too.
FUNCTION ShelfValue (Filled AS INTEGER) AS INTEGER
    DIM Worth AS INTEGER
    Worth = Filled * PRICE
    IF Filled = BOXES THEN
        Worth = Worth + FEE
    END IF
    RETURN Worth
END FUNCTION

' Books boxes off the stock as damaged.
SUB WriteOff (Lost AS INTEGER)
    Count = Count - Lost
    Damaged = Damaged + Lost
END SUB

WriteOff(1)
Total = ShelfValue(Count) + ShelfValue(BOXES)

' The boxes of the bottom shelf take the marks of the boxes above them.
DIM Mark AS BYTE
FOR Shelf = 1 TO BOXES
    Mark = Stock(2, Shelf)
    Stock(1, Shelf) = Mark
NEXT Shelf
